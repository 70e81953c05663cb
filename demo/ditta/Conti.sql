-- Accounts with their state: the ledger accounts that document rows post to.
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010001', 'Ricavi vendite merci', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010002', 'Ricavi per prestazioni e trasporti', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40010003', 'Ricavi vendite merci estero', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '40019999', 'Ricavi vendite (fino al 2025)', 10, '2025-12-31 00:00:00.000', '40010001');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30010001', 'Acquisti merci', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '30010002', 'Consulenze e servizi', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '18010001', 'Cassa contanti', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '18010002', 'Cassa assegni', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '48010001', 'Abbuoni attivi', 0, NULL, '');
INSERT INTO Conti (IdContoTp, IdConto, DsConto, IdStato, DataObsoleto, IdContoAlter) VALUES ('SC', '58010001', 'Abbuoni passivi', 0, NULL, '');
