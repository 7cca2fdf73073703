1identification division.
program-id. freepgm.
environment division.
input-output section.
file-control.
    select f assign to ff.
data division.
file section.
fd f.
01 r pic x.
procedure division.
    open input f
    move r to r.
