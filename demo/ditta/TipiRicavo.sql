-- Kinds of revenue of document rows: the sale of goods, given to the rows of imported documents (SFVB 01).
INSERT INTO TipiRicavo (IdTipoRicavo, DsTipoRicavo, FlUtilizzo) VALUES ('VEN', 'Vendita merci', 0);
