-- Goods categories of the articles.
INSERT INTO CategorieMerc (IdCategoria, DsCategoria) VALUES ('BULL', 'Bulloneria');
INSERT INTO CategorieMerc (IdCategoria, DsCategoria) VALUES ('UTEN', 'Utensileria');
INSERT INTO CategorieMerc (IdCategoria, DsCategoria) VALUES ('ELET', 'Materiale elettrico');
