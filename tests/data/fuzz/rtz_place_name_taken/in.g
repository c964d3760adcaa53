# Under -4ph the return-to-zero signal a needs the places a_pre and a_post;
# the input already has a place a_pre.
.inputs a+
.graph
a a_pre
a_pre a
.marking { a_pre }
.end
