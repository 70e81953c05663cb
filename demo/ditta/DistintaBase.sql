-- The drill's bill of materials: the screws and nuts that hold its case, open-ended.
INSERT INTO DistintaBase (KDistintaB, IdProdotto, IdVariante, DataInizio, DataFine, KDistintaRif, DsDistinta) VALUES (900, 'TRP-18V', '', '2002-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 0, 'Trapano 18 V: viteria della scocca');
