.model t
.inputs a c
.outputs b
.graph
a+?c b+
a+?!c b-
