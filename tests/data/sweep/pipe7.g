.model pipe7
.inputs r a
.outputs c1 c2 c3 c4 c5 c6 c7
.graph
r+ c1+
c1+ r-
r- c1-
c1- r+
c1+ c2+
c2+ c1-
c1- c2-
c2- c1+
c2+ c3+
c3+ c2-
c2- c3-
c3- c2+
c3+ c4+
c4+ c3-
c3- c4-
c4- c3+
c4+ c5+
c5+ c4-
c4- c5-
c5- c4+
c5+ c6+
c6+ c5-
c5- c6-
c6- c5+
c6+ c7+
c7+ c6-
c6- c7-
c7- c6+
c7+ a+
a+ c7-
c7- a-
a- c7+
.marking {<c1-,r+> <c2-,c1+> <c3-,c2+> <c4-,c3+> <c5-,c4+> <c6-,c5+> <c7-,c6+> <a-,c7+>}
.end
