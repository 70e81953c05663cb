-- The DEMO production case's components are the cycle's (not entered by hand).
UPDATE PRDODLComponenti SET FlManuale = 0;
