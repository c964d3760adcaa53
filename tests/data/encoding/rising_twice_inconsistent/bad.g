.model bad
.inputs a
.outputs b
.graph
a+ b+
b+ a+/1
a+/1 b-
b- a+
.marking { <b-,a+> }
.end
