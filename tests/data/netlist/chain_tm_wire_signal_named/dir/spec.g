.inputs a
.outputs c
.internal m.x
.graph
a+ m.x+
m.x+ c+
c+ a-
a- m.x-
m.x- c-
c- a+
.marking { <c-,a+> }
.end
