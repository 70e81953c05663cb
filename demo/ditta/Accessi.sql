-- Access rights: every user may open every program.
INSERT INTO Accessi (IdUtente, Programma, DsProgramma, TipoAccesso, Visibilita) VALUES (0, '*', 'Tutti i programmi', 1, 0);
