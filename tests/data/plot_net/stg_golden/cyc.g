.model cyc
.inputs a
.outputs b
.graph
a+ P0
P0 b+
b+ P1
P1 a+
.marking {P1}
.end
