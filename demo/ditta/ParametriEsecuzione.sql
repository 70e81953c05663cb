-- A saved selection of the DEMO user 1.
INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, Parametri) VALUES ('TFSTAMPALISTINI', 1, 1, 'Listino di vendita in euro', 'IdListino=VEN');
