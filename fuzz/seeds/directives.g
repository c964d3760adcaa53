# every directive of the format
.model everything
.inputs a b(2) r+ s- u++ v-+
.outputs x y z+-
.internal i
.dummy d
.initial state a !b x
.process 1 a x
.process 2 b y
.graph
a+ x+ p1
x+ b+ b- ? a * !x
b+ y+(2)
p1 y- i
y+ a- d
a- x-
x- a+ ? !b
b- y-
y- b+
d a+/1
a+/1 x+
i z
z d
r s u v
u v
.capacity p1=2 <a+,x+>=1
.marking { <y-,b+> p1=1 <x-,a+>=0 }
.concurrent { <a+,b+> <x+,y+> }
.ordered { <a-,b-> }
.annotate { <a+,x+> }
.annotate a+=hello x-="quoted text"
.slow a+ b- b+
.slowenv
.implement x with a b
.implement y without i
.time a+ <| b+ a- <> b- a+ > x+ > y+ a+ = b+ = x+ @ y+ , a-
.late
.unknown_directive 1.5 -2e3
.end
anything after the end marker is never read
