.model m
.inputs a
.graph
p a+
a+ p p
.marking { p }
.end
