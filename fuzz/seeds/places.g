.name places_and_weights
.input a
.output b
.internal c
.graph
p0 a+(2) b+(0)
a+ p1 p2
p1 b+
p2 c+
b+ p3
c+ p3
p3 a- b-
a- p0
b- c-
c- p0
.capacity p0=3 p3=2
.marking { p0=2 }
.end
