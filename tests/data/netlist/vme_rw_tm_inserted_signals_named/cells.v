// Cell modules for the gates of the shared library (lib/kolvane.lib) that
// the netlist instantiates; a memory element reads its own output.
module inv (a, O);
  input a;
  output O;
  assign O = ~a;
endmodule

module nor2 (a, b, O);
  input a, b;
  output O;
  assign O = ~(a | b);
endmodule

module or2 (a, b, O);
  input a, b;
  output O;
  assign O = a | b;
endmodule

module and2 (a, b, O);
  input a, b;
  output O;
  assign O = a & b;
endmodule

module nand2 (a, b, O);
  input a, b;
  output O;
  assign O = ~(a & b);
endmodule

module c_element (a, b, Q);
  input a, b;
  output Q;
  assign Q = a & b | Q & (a | b);
endmodule
