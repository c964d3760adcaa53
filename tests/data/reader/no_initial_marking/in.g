.model m
.inputs a
.graph
a+ a-
a- a+
.end
