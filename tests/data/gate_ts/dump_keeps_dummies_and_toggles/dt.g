.model dt
.inputs a
.outputs b
.dummy d
.graph
a+ d
d b
b a-
a- b/1
b/1 a+
.marking {<b/1,a+>}
.end
