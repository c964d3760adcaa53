.model t
.inputs a
.outputs a
.graph
a+ b+
b+ a-
a- b-
b- a+
