-- Two document expenses: transport (10.00 plus 2 % of the net goods, more by the number of packages) and a forced collection expense of 2.50.
INSERT INTO SPECfgSpese (IdSpesa, DsSpesa, FlTipoSpesa, IdVoceSpesaGen, Importo, Percentuale, FlApplPerc, FlForzaCalcolo, FlDocDaEvasione) VALUES ('TRASP', 'Spese di trasporto', 0, '', 10, 2, 3, 0, 0);
INSERT INTO SPECfgSpese (IdSpesa, DsSpesa, FlTipoSpesa, IdVoceSpesaGen, Importo, Percentuale, FlApplPerc, FlForzaCalcolo, FlDocDaEvasione) VALUES ('INCASSO', 'Spese di incasso', 2, '', 2.5, 0, 0, 1, 0);
