.model m
.dummy t
.graph
p t
t p p
.capacity p=2
.marking { p=2 }
.end
