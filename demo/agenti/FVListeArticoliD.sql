INSERT INTO FVListeArticoliD (IdListaArticoli, IdCategoria, IdProdotto, FlUtilizzo) VALUES ('L1', 'BEV', 'VIT-M6X20', 0);
INSERT INTO FVListeArticoliD (IdListaArticoli, IdCategoria, IdProdotto, FlUtilizzo) VALUES ('L1', 'BEV', 'DAD-M6', 0);
