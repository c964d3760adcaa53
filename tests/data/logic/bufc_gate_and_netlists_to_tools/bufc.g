.model bufc
.inputs a c
.outputs b
.graph
a+ b+
b+ a-
a- b-
b- a+
c+ c-
c- c+
.marking { <b-,a+> <c-,c+> }
.end
