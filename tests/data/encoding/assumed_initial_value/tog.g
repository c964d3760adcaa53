.model tog
.inputs a
.outputs x
.graph
a+ x
x a-
a- x/1
x/1 a+
.marking { <x/1,a+> }
.end
