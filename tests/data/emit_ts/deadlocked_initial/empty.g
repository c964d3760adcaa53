.model tog
.inputs a
.outputs b
.graph
a b
b a
.marking {<b,a>=0}
.end
