.model t
.inputs a
.outputs b
.graph
c+ b+
b+ a-
a- b-
b- a+
.end
