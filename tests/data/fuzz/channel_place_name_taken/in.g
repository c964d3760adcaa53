# Under -4ph the channel c needs the places c_in_1, c_out_1, c_in_init and
# c_out_init; the input declares an output c_in_1.
.channels c
.outputs c_in_1
.graph
c? c_in_1+
c_in_1+ c?
.marking { <c_in_1+,c?> }
.end
