.model nsm
.inputs a c
.outputs b
.graph
p0 a+ b+
a+ a-
a- p0
b+ b-
b- p0
c+ c-
c- c+
.marking { p0 <c-,c+> }
.end
