.model irr
.inputs a
.outputs b
.graph
a+ b+
b+ b-
b- a-
a- a+
.marking { <a-,a+> }
.end
