-- Accounts with their state: the ledger accounts that document rows post to.
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010001', 'Ricavi vendite merci', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010002', 'Ricavi per prestazioni e trasporti', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010003', 'Ricavi vendite merci estero', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40019999', 'Ricavi vendite (fino al 2025)', 10, '2025-12-31 00:00:00.000', '40010001');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30010001', 'Acquisti merci', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30010002', 'Consulenze e servizi', 0, NULL, '');
-- The fixed accounts of the documents and the agents' commission accounts.
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30010003', 'Costi forfettari', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30020001', 'Omaggi a clienti', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30020002', 'IVA indetraibile su omaggi', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30020003', 'Bolli virtuali', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010004', 'Ricavi forfettari', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '20050001', 'Agente Rossi Mario c/provvigioni', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '20050002', 'Agente Bianchi Luca c/provvigioni', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '20050003', 'Agente Verdi Anna c/provvigioni', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '18010001', 'Cassa contanti', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '18010002', 'Cassa assegni', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '48010001', 'Abbuoni attivi', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '58010001', 'Abbuoni passivi', 0, NULL, '');
-- Costs of account 30010002 go to the analytic accounting.
UPDATE Conti SET FlContAnalitica = 1 WHERE IdConto = '30010002';
