-- The WEEE fee of small power tools (the fee handling of BBAS 08 stays off in the DEMO).
INSERT INTO RAETasse (IdTassa, DsTassa, ImpTassa, IdIva, IdContoRicavoTp, IdContoRicavo, IdTipoRicavo, IdContoCostoTp, IdContoCosto, IdTipoCosto) VALUES ('RAE-R4', 'Contributo RAEE R4 piccoli elettroutensili', 0.5, '22', 'SC', '40010002', '', 'SC', '30010002', '');
