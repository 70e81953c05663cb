-- Fixed labels of the documents' declaration-of-intent references and telematic protocol.
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (144, 'Rif. dichiarazione d''intento n.');
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (145, 'del');
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (146, 'protocollo n.');
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (147, 'del');
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (195, 'Protocollo telematico');
INSERT INTO VociFisse (IdVoceFissa, DsVoceFissa) VALUES (196, 'ricevuta del');
