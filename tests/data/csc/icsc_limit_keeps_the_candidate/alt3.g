.model alt3
.inputs a
.outputs b c d
.graph
a+ b+
b+ a-
a- b-
b- a+/2
a+/2 c+
c+ a-/2
a-/2 c-
c- a+/3
a+/3 d+
d+ a-/3
a-/3 d-
d- a+
.marking { <d-,a+> }
.end
