.model guards
.inputs a b
.outputs x y
.initial state !a b !x y
.graph
a+ x^1 ? b * !y
x^1 a-
a- x^0
x^0 y* ? a
y* b~
b~ a+
.marking { <b~,a+> }
.end
