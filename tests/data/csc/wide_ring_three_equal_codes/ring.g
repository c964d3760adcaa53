.model ringpq14
.inputs x0
.outputs x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11 x12 x13 p q
.graph
x0+ x1+
x1+ x2+
x2+ x3+
x3+ x4+
x4+ x5+
x5+ x6+
x6+ x7+
x7+ x8+
x8+ x9+
x9+ x10+
x10+ x11+
x11+ x12+
x12+ x13+
x13+ x0-
x0- x1-
x1- x2-
x2- x3-
x3- x4-
x4- x5-
x5- x6-
x6- x7-
x7- x8-
x8- x9-
x9- x10-
x10- x11-
x11- x12-
x12- x13-
x13- p+
p+ p-
p- q+
q+ q-
q- x0+
.marking {<q-,x0+>}
.end
