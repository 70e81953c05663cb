-- Revenue and cost accounts and lot settings of the articles (after Articoli.sql).
UPDATE Articoli SET IdContoRicavo = '40010001', IdContoCosto = '30010001', IdClasseLotto = '', FlOrdLotti = 0, GGScadenzaLotto = 0 WHERE TipoArticolo = 0;
UPDATE Articoli SET IdContoRicavo = '40010002', IdContoCosto = '30010002', IdClasseLotto = '', FlOrdLotti = 0, GGScadenzaLotto = 0 WHERE TipoArticolo <> 0;
UPDATE Articoli SET IdClasseLotto = 'MT', FlGesLotti = 1 WHERE IdProdotto = 'CAV-3G15';
