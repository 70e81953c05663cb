-- The rows of L1: the tools category and the screw and the nut; each row
-- names a category or a product, never both.
INSERT INTO FVListeArticoliD (IdListaArticoli, IdCategoria, IdProdotto, FlUtilizzo) VALUES ('L1', 'UTEN', '', 0);
INSERT INTO FVListeArticoliD (IdListaArticoli, IdCategoria, IdProdotto, FlUtilizzo) VALUES ('L1', '', 'VIT-M6X20', 0);
INSERT INTO FVListeArticoliD (IdListaArticoli, IdCategoria, IdProdotto, FlUtilizzo) VALUES ('L1', '', 'DAD-M6', 0);
