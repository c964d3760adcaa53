// Cell module for the mapper's wire gate, a buffer of no area.
module \wire (A, O);
  input A;
  output O;
  assign O = A;
endmodule
