# Under -4ph the place a_pre of the return-to-zero signal a would hide the
# input signal a_pre from the name table.
.inputs a+ a_pre
.outputs b
.graph
a b+
b+ a_pre+
a_pre+ a
.marking { <a_pre+,a> }
.end
