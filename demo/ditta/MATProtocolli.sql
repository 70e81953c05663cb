-- The drill's serial counter after its two serials.
INSERT INTO MATProtocolli (IdClasseMat, IdProdotto, Protocollo) VALUES ('', 'TRP-18V', 2);
