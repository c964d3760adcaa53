.model chain
.inputs a
.outputs c
.internal m
.graph
a+ m+
m+ c+
c+ a-
a- m-
m- c-
c- a+
.marking { <c-,a+> }
.end
