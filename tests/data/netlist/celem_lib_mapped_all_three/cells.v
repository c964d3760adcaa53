module INV1 (A, O);
  input A;
  output O;
  assign O = ~A;
endmodule

module NAND2 (A, B, O);
  input A, B;
  output O;
  assign O = ~(A & B);
endmodule

module NOR2 (A, B, O);
  input A, B;
  output O;
  assign O = ~(A | B);
endmodule
