.model alt
.inputs a
.outputs b c
.graph
a+ b+
b+ a-
a- b-
b- a+/2
a+/2 c+
c+ a-/2
a-/2 c-
c- a+
.marking { <c-,a+> }
.end
