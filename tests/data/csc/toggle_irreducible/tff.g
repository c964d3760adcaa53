.model tff
.inputs a
.outputs b
.graph
a+ b+
b+ a-
a- a+/2
a+/2 b-
b- a-/2
a-/2 a+
.marking { <a-/2,a+> }
.end
