.model t
.inputs a
.outputs b
.graph
a+ b+
b+ a-
a- b-
b- a+
.capacity <a,b->=2 ip1=1
.marking { <b-,a+> }
.end
