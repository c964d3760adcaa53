.model dl
.inputs a
.outputs b
.graph
p a+
a+ b+
.marking { p }
.end
