-- Access rights: every user may open every program and edit; the DEMO
-- administrator (user 1) may also delete.
INSERT INTO Accessi (IdUtente, Programma, DsProgramma, TipoAccesso, Visibilita) VALUES (0, '*', 'Tutti i programmi', 1, 0);
INSERT INTO Accessi (IdUtente, Programma, DsProgramma, TipoAccesso, Visibilita) VALUES (1, '*', 'Tutti i programmi', 0, 0);
