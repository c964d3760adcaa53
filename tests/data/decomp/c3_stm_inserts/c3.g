.model c3
.inputs a b d
.outputs c
.graph
a+ c+
b+ c+
d+ c+
c+ a- b- d-
a- c-
b- c-
d- c-
c- a+ b+ d+
.marking { <c-,a+> <c-,b+> <c-,d+> }
.end
