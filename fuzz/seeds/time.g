.model timing
.inputs a b c
.outputs x
.graph
a+ x+
b+ x+
c+ x+
x+ a- b- c-
a- x-
b- x-
c- x-
x- a+ b+ c+
.marking { <x-,a+> <x-,b+> <x-,c+> }
.time a+ > b+ > c+ a- = b- = c- @ x- , x+
.time a+ <| b+
.time a- <> c-
.end
