.model m
.dummy t
.graph
p t
t p
.marking { p=2 }
.end
