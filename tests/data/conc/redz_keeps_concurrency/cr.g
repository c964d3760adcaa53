.model cr
.inputs a
.outputs b c
.graph
a+ b+ c+
b+ a-
c+ a-
a- b-
b- c-
c- a+
.marking { <c-,a+> }
.end
